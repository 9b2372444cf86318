// `fleet plays` and the other views of what played in the shops, verbs of the fleet row.
#pragma once

#include "control/command_table.h"

namespace qorlum::tool {

// fleet plays REPORT_DIR [--from TIME] [--to TIME] [--csv]: per shop and message the plays, the
// plays heard whole and the minutes heard, then each shop's silence.
int fleet_plays_main(const command_args& a);
// fleet report REPORT_DIR --month 2027-01 --out report.html: the month's page for the client.
int fleet_report_main(const command_args& a);
// fleet metrics REPORT_DIR: each shop in the Prometheus text format, from its last report.
int fleet_metrics_main(const command_args& a);

} // namespace qorlum::tool
