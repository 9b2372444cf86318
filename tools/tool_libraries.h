// The libraries the tool is made of, seen by their names in the tool's namespace: the command
// line frame, the pack builder, the render and the signal library. Each keeps its own
// namespace; only the tool's commands, which put them together, look into all of them.
#pragma once

namespace qorlum::cli {}
namespace qorlum::builder {}
namespace qorlum::render {}
namespace qorlum::signal {}

namespace qorlum::tool {
using namespace qorlum::cli;
using namespace qorlum::builder;
using namespace qorlum::render;
using namespace qorlum::signal;
} // namespace qorlum::tool
