#pragma once
// The rows of a log, as CSV or as JSON Lines, with the same keys in both:
//     time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot
// A lost row (the part did not answer) has empty readings, or nulls.

#include <cstdint>
#include <string>

#include "ctl/base/log_columns.h"

namespace qv::ctl {

struct LogRow {
    std::string time;      // ISO 8601, milliseconds and UTC offset
    int64_t elapsed_ms = 0;
    int port = 1;
    bool ok = false;
    int temp = 0, th = 0, tl = 0, config = 0;   // temperature bytes and the register
    int64_t epoch_ms = 0;  // `time`, in ms since 1970
};

std::string csv_row(const LogRow& row);
std::string jsonl_row(const LogRow& row);

// "2026-12-24T08:50:01.123+01:00" for a clock time in microseconds since
// the epoch, in local time.
std::string iso_time(int64_t epoch_us);

}  // namespace qv::ctl
