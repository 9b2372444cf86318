/*
 * Closes the descriptor at destruction; after release() fd_ is -1 and nothing happens.
 */
#include "control/passed_fd.h"

#include <unistd.h>

namespace qorlum {

passed_fd::~passed_fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace qorlum
