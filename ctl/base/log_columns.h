#pragma once
// The columns of a log, as log writes them and plot reads them back.

namespace qv::ctl {

inline constexpr const char* csv_header =
    "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot";

}  // namespace qv::ctl
