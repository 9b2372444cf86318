// The Prometheus text exposition format as the metrics commands write it: each family's HELP
// and TYPE once before its samples, label values quoted as the format quotes them, whole
// numbers (times in seconds) with all their digits.
#pragma once

#include <sstream>
#include <string>

namespace qorlum::cli {

// `name="value"` with the value quoted.
std::string metric_label(const std::string& name, const std::string& value);

class exposition {
public:
    void family(const std::string& name, const char* type, const char* help);
    void sample(const std::string& name, double value, const std::string& labels = {});
    // A family of one sample without labels.
    void gauge(const std::string& name, const char* help, double value);
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

} // namespace qorlum::cli
