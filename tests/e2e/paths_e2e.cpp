// The files the environment names, in a real terminal: a trace path that
// leads anywhere but to a regular file of the user's is refused after the
// terminal is given back, with nothing truncated and nothing left behind,
// and the control pipe the program made goes with it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/unsafe_paths.h"
#include "support/vcd_reader.h"

namespace qv::e2e {
namespace {

// The rows run on into one another, as a long message wraps.
std::string all_rows(const Screen& s)
{
    std::string rows;
    for (int y = 1; y <= 25; ++y)
        rows += s.row_text(y);
    return rows;
}

TEST(Paths, ATraceThatIsNoRegularFileIsRefusedUntouched)
{
    const test::UnsafePaths paths;
    const std::string pipe = paths.dir.dir() + "/control";

    struct Case {
        int line;
        std::string trace;
        const char* why;
    };
    const Case cases[] = {
        {__LINE__, paths.link, "it is a symbolic link"},
        {__LINE__, paths.fifo, "it is not a regular file"},  // with no reader: refused, not waited on
        {__LINE__, paths.dir.dir() + "/missing/t.vcd", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.trace);
        TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"},
                                              {"QV7734_TONE", "off"},
                                              {"QV7734_TRACE", c.trace},
                                              {"QV7734_SIM_CONTROL", pipe},
                                              {"LANG", "C.UTF-8"}});
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
        EXPECT_EQ(*status, 2);
        Screen s = t.capture();
        EXPECT_NE(all_rows(s).find("qv7734: QV7734_TRACE: cannot write " + c.trace + ": " + c.why), std::string::npos)
            << s.dump();
        EXPECT_FALSE(t.alternate_screen());
        EXPECT_TRUE(t.cursor_visible());
        EXPECT_EQ(test::read_text(paths.precious), "keep me");
        EXPECT_FALSE(std::filesystem::exists(pipe)) << "the control pipe it made was left behind";
    }
}

TEST(Paths, TheControlPipeTheProgramMadeGoesWithIt)
{
    test::TempPath dir{"x"};
    const std::string pipe = dir.dir() + "/control", trace = dir.dir() + "/trace.vcd";
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"},
                                          {"QV7734_TONE", "off"},
                                          {"QV7734_TRACE", trace},
                                          {"QV7734_SIM_CONTROL", pipe},
                                          {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(std::filesystem::exists(pipe));
    EXPECT_NO_THROW(test::parse_vcd(test::read_text(trace)));
}

// The trace meets the file size limit (as a full disk): SIGXFSZ is ignored,
// the program runs on, and Ctrl-C ends it as a quit does, so the failed
// write is reported once the terminal is back, and the status is 130.
TEST(Paths, ATraceThatMeetsTheFileSizeLimitIsReportedOnCtrlC)
{
    test::TempPath trace{"trace.vcd"};
    TmuxSession t({"sh", "-c", "ulimit -f 40; exec \"$0\" 1", QV7734_BINARY},  // 40 blocks of 512 bytes
                  {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}, {"QV7734_TRACE", trace.path()}, {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    // The trace is written in whole records, so it stops short of the limit
    // by less than one.
    ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(trace.path()) > 40u * 512 - 256; }))
        << std::filesystem::file_size(trace.path()) << " bytes: the trace never came to the limit";
    // On past the limit: keys served after passes of the polling loop, each
    // with its traffic (more than the 256 bytes left) and the trace's writes
    // at every 0.1 s, which fail.
    auto highlight_on = [](int x) { return [x](const Screen& s) { return s.at(x, 21).bg == light_gray || s.at(x, 21).bg == rgb(0xAA, 0xAA, 0xAA); }; };
    for (const char* key : {"Right", "Left", "Right", "Left"}) {
        t.send_keys({key});
        auto moved = t.wait_for(highlight_on(key[0] == 'R' ? 62 : 54));  // ONESHOT, START
        ASSERT_TRUE(moved.ok) << "ended at the limit\n" << moved.screen.dump();
    }

    t.send_keys({"C-c"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 130);
    Screen s = t.capture();
    EXPECT_NE(all_rows(s).find("qv7734: QV7734_TRACE: cannot write " + trace.path() + ": File too large"), std::string::npos)
        << s.dump();
    EXPECT_FALSE(t.alternate_screen());
    EXPECT_LE(std::filesystem::file_size(trace.path()), 40u * 512);
    EXPECT_NO_THROW(test::parse_vcd(test::read_text(trace.path())));
}

}  // namespace
}  // namespace qv::e2e
