#pragma once
// The one-line errors for a real port that cannot be used: the port, the
// cause and the fix. They carry no program name; the caller adds it.

#include <string>
#include <string_view>

#include "machine/hw/parport_lib.h"

namespace qv {

std::string list_error(int code);
std::string unknown_port_error(std::string_view name, std::string_view available);
std::string duplicate_port_error(std::string_view name);
// `file` is what the system says about the port's device file, when it has one.
std::string open_error(std::string_view name, const char* filename, int code, int err, const DeviceFile& file);
std::string claim_error(std::string_view name, int code, int err);
std::string no_pin_access_error(std::string_view name);

}  // namespace qv
