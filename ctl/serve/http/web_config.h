#pragma once
// The web configuration file that Prometheus exporters share
// (--web.config.file): TLS from tls_server_config, passwords from
// basic_auth_users. Everything it names is read and checked here, so a bad
// file is refused before serve opens the bench.
//
//     tls_server_config:
//       cert_file: server.crt        # paths relative to the file itself
//       key_file: server.key
//       client_auth_type: RequireAndVerifyClientCert
//       client_ca_file: ca.crt
//     basic_auth_users:
//       alice: $2y$10$...            # bcrypt

#include <map>
#include <optional>
#include <string>

#include "machine/result.h"

namespace qv::ctl {

// The client_auth_type values, as the file spells them.
enum class ClientAuth {
    none,                 // NoClientCert
    request,              // RequestClientCert
    require_any,          // RequireAnyClientCert
    verify_if_given,      // VerifyClientCertIfGiven
    require_and_verify,   // RequireAndVerifyClientCert
};

struct TlsSettings {
    std::string cert_pem;       // the server's certificate chain
    std::string key_pem;
    std::string client_ca_pem;  // empty unless client certificates are verified
    ClientAuth client_auth = ClientAuth::none;
};

struct WebConfig {
    std::optional<TlsSettings> tls;
    std::map<std::string, std::string> users;   // user name to bcrypt hash
};

// Reads `path` and the files it names; one line on an error, naming the file.
Result<WebConfig> read_web_config(const std::string& path);

// The same from text, its relative paths taken from `dir`.
Result<WebConfig> parse_web_config(const std::string& text, const std::string& dir);

}  // namespace qv::ctl
