// The values `set` takes and the rows `log` writes, as pure functions.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ctl/log/log_rows.h"
#include "ctl/session/set_values.h"

namespace qv::ctl {
namespace {

// What each FLAG=0|1 list writes over a configuration of 0xDA (DONE, THF,
// TLF, POL and the fixed bits): THF and TLF go as 1 unless cleared.
TEST(ConfigFlags, ChangeOnlyTheNamedFlags)
{
    struct Case {
        int line;
        std::vector<std::string> items;
        int written;
    };
    const Case cases[] = {
        {__LINE__, {"trb=1"}, 0xDE},
        {__LINE__, {"pol=0"}, 0xD8},
        {__LINE__, {"oneshot=1", "pol=1"}, 0xDB},
        {__LINE__, {"thf=0"}, 0xCA},
        {__LINE__, {"tlf=0"}, 0xD2},
        {__LINE__, {"thf=0", "tlf=0", "trb=1"}, 0xC6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto change = parse_config_flags(c.items);
        ASSERT_TRUE(change) << change.error();
        EXPECT_EQ(config_to_write(0xDA, *change), c.written);
    }
    // A latched flag the register does not show still goes as 1: it stays
    // as the part has it.
    EXPECT_EQ(config_to_write(0x42, *parse_config_flags({"trb=1"})), 0x5E);
}

TEST(LogRows, CsvAndJsonLinesCarryTheSameRow)
{
    LogRow row{"2026-12-24T10:00:00.125+01:00", 12345, 2, true, 0xFB, 25, 18, 0xDA};
    EXPECT_EQ(csv_row(row), "2026-12-24T10:00:00.125+01:00,12.345,2,ok,-5,23.0,25,18,0xDA,1,1,1,0,1,0");
    EXPECT_EQ(jsonl_row(row),
              R"({"time":"2026-12-24T10:00:00.125+01:00","elapsed_s":12.345,"port":2,"status":"ok","temp_c":-5,)"
              R"("temp_f":23.0,"th_c":25,"tl_c":18,"config":218,"done":1,"thf":1,"tlf":1,"trb":0,"pol":1,"oneshot":0})");
    row.ok = false;
    EXPECT_EQ(csv_row(row), "2026-12-24T10:00:00.125+01:00,12.345,2,lost,,,,,,,,,,,");
    const nlohmann::json lost = nlohmann::json::parse(jsonl_row(row));
    EXPECT_EQ(lost["status"], "lost");
    EXPECT_TRUE(lost["temp_c"].is_null());
    EXPECT_TRUE(lost["oneshot"].is_null());
}

TEST(LogRows, TimeIsLocalWithMillisecondsAndTheOffset)
{
    // 2026-12-24 09:00:00.042 UTC.
    const int64_t t = 1798102800LL * 1'000'000 + 42'999;
    const char* saved = std::getenv("TZ");
    const std::string keep = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(iso_time(t), "2026-12-24T09:00:00.042+00:00");
    setenv("TZ", "<+0530>-5:30", 1);
    tzset();
    EXPECT_EQ(iso_time(t), "2026-12-24T14:30:00.042+05:30");
    setenv("TZ", "<-03>3", 1);
    tzset();
    EXPECT_EQ(iso_time(t), "2026-12-24T06:00:00.042-03:00");
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace qv::ctl
