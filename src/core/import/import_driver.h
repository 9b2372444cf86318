// One import driven from its claim to its end, as the load dialog and the import command (and
// through it the channel follower) run it: the claim of the program's one import, then begin,
// one bounded step per call, and whether it applied. An import cut off by the driver's end
// closes its files, and the claim goes with the driver.
#pragma once

#include "model/import_run.h"
#include "pack/pack_error.h"

namespace qorlum {

struct program;

class import_driver {
public:
    // Claims the program's import for `who` when nobody holds it.
    import_driver(program& p, import_holder who);
    ~import_driver();
    import_driver(const import_driver&) = delete;
    import_driver& operator=(const import_driver&) = delete;

    // Begins the import of what the load source names; false when it is refused at the start
    // (error() says why) and nothing changed.
    bool begin();
    // One step of the running import; false once it has ended: applied() then tells a pack
    // applied from one the check of the whole pack refused, which changed nothing.
    bool step();
    bool running() const { return running_; }
    bool applied() const;
    pack_error error() const;
    // Closes the files of a running import now (the sound being written is lost).
    void stop();

private:
    program& p_;
    import_holder who_;
    bool running_ = false;
};

} // namespace qorlum
