// qorlum-tool describes itself from one table: every command it registers has an entry, shown by
// COMMAND --help, listed by --help and written into the man page; entries of commands this
// build does not register stay out of all three.
#include "tool_help.h"
#include "tool_run_support.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace qorlum {
namespace {

using test::temp_dir;

std::vector<std::string> registered(const std::filesystem::path& scratch) {
    auto r = test::run_tool({"--commands"}, scratch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
    }
    return names;
}

TEST(tool_help, every_registered_command_has_an_entry_with_its_options) {
    temp_dir scratch;
    const auto names = registered(scratch.path());
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const command_row* help = cli::find_command_help(name);
        ASSERT_NE(help, nullptr) << "registered command " << name << " has no help entry";
        // --help anywhere among the arguments, also after others the command would refuse.
        for (const auto& args : {std::vector<std::string>{name, "--help"},
                                 std::vector<std::string>{name, "nowhere", "-h"}}) {
            auto r = test::run_tool(args, scratch.path());
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("usage:\n  qorlum-tool " + name, 0), 0u) << r.out;
            for (const auto& o : help->options) {
                EXPECT_NE(r.out.find(std::string(o.flag)), std::string::npos) << o.flag;
                EXPECT_FALSE(o.help.empty()) << o.flag;
            }
        }
    }
}

TEST(tool_help, overview_and_man_page_name_the_registered_commands_only) {
    temp_dir scratch;
    const auto names = registered(scratch.path());
    const std::set<std::string> present(names.begin(), names.end());
    auto overview = test::run_tool({"--help"}, scratch.path());
    auto man = test::run_tool({"--man"}, scratch.path());
    ASSERT_EQ(overview.status, 0);
    ASSERT_EQ(man.status, 0);
    EXPECT_EQ(man.out.rfind(".TH QORLUM-TOOL 1", 0), 0u);
    for (const command_row* h : cli::command_helps()) {
        SCOPED_TRACE(std::string(h->name));
        const bool shown = present.count(std::string(h->name)) > 0;
        for (const auto synopsis : h->synopses) {
            EXPECT_EQ(overview.out.find("qorlum-tool " + std::string(synopsis)) !=
                          std::string::npos,
                      shown);
        }
        EXPECT_EQ(man.out.find("\n.SS " + std::string(h->name) + "\n") != std::string::npos, shown);
    }
    // Every line of the page is text or a request the page means: no line of the table's text
    // starts with a dot or a quote that roff would take for a request.
    std::istringstream lines(man.out);
    const std::set<std::string> requests = {".TH", ".SH", ".SS", ".B", ".BR",
                                            ".I",  ".br", ".PP", ".TP"};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            EXPECT_TRUE(requests.count(line.substr(0, line.find(' '))) > 0) << line;
        }
    }
}

#ifdef QORLUM_SHOT
// The picture program is described from the same table.
TEST(tool_help, the_picture_program_has_its_entry) {
    temp_dir scratch;
    const command_row* help = cli::find_command_help("qorlum-shot");
    ASSERT_NE(help, nullptr);
    auto r = test::run_program(QORLUM_SHOT, {"--help"}, scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage:\n  qorlum-shot DIR OUT.png --dialog", 0), 0u) << r.out;
    for (const auto& o : help->options) {
        EXPECT_NE(r.out.find(std::string(o.flag)), std::string::npos) << o.flag;
    }
    auto bad = test::run_program(QORLUM_SHOT, {"only-one"}, scratch.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("; qorlum-shot --help shows the arguments\n"), std::string::npos)
        << bad.err;
}
#endif

TEST(tool_help, help_for_an_unknown_command_is_a_failure) {
    temp_dir scratch;
    auto r = test::run_tool({"frobnicate", "--help"}, scratch.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown command \"frobnicate\""), std::string::npos) << r.err;
}

} // namespace
} // namespace qorlum
