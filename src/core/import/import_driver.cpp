/*
 * Ties the import's begin, step and close functions to an object's lifetime, with running_ as the
 * gate for stepping and closing.
 */
#include "import/import_driver.h"

#include "import/pack_import.h"
#include "model/program.h"

namespace qorlum {

import_driver::import_driver(program& p, import_holder who) : p_(p), who_(who) {
    if (p_.import.holder == import_holder::none) {
        p_.import.holder = who_;
    }
}

import_driver::~import_driver() {
    // Files are closed before the claim is given up, so the next holder does not meet them open.
    stop();
    if (p_.import.holder == who_) {
        p_.import.holder = import_holder::none;
    }
}

bool import_driver::begin() {
    running_ = begin_import(p_);
    return running_;
}

bool import_driver::step() {
    // Once running_ is false, import_step is not called again.
    running_ = running_ && import_step(p_);
    return running_;
}

bool import_driver::applied() const {
    return import_applied(p_);
}

pack_error import_driver::error() const {
    return p_.import.error;
}

void import_driver::stop() {
    if (running_) {
        close_import_files(p_);
        running_ = false;
    }
}

} // namespace qorlum
