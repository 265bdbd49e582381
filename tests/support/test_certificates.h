#pragma once
// Certificates for the TLS tests of serve, made in the test's own directory
// with openssl: a CA, a server certificate for 127.0.0.1, ::1 and localhost,
// a client certificate from the same CA, and one from a CA the server does
// not know. Keys are P-256, quick to make.

#include <string>

#include "support/shell_command.h"

namespace qv::test {

struct Certificates {
    std::string ca;                           // the CA both the server and the good client trust
    std::string server_cert, server_key;
    std::string client_cert, client_key;      // signed by `ca`
    std::string stranger_cert, stranger_key;  // signed by another CA
    std::string error;                        // what openssl said when it failed; empty when all was made
};

inline Certificates make_certificates(const std::string& dir)
{
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    const std::string script =
        "set -e; cd '" + dir + "'\n"
        "openssl req -x509 " + key + " -keyout ca.key -out ca.crt -days 2 -subj /CN=qv7734-test-ca\n"
        "openssl req -x509 " + key + " -keyout other-ca.key -out other-ca.crt -days 2 -subj /CN=qv7734-other-ca\n"
        "printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\\nextendedKeyUsage=serverAuth\\n' >server.ext\n"
        "printf 'extendedKeyUsage=clientAuth\\n' >client.ext\n"
        "sign() { openssl req " + key + " -keyout $1.key -out $1.csr -subj /CN=$1\n"
        "  openssl x509 -req -in $1.csr -CA $2.crt -CAkey $2.key -CAcreateserial -out $1.crt -days 2 -extfile $3; }\n"
        "sign server ca server.ext\n"
        "sign client ca client.ext\n"
        "sign stranger other-ca client.ext\n";
    const ShellResult made = run_shell("sh -c \"$(cat <<'CERTS'\n" + script + "CERTS\n)\" 2>&1");
    Certificates c;
    c.ca = dir + "/ca.crt";
    c.server_cert = dir + "/server.crt";
    c.server_key = dir + "/server.key";
    c.client_cert = dir + "/client.crt";
    c.client_key = dir + "/client.key";
    c.stranger_cert = dir + "/stranger.crt";
    c.stranger_key = dir + "/stranger.key";
    if (made.status != 0)
        c.error = made.out.empty() ? "openssl failed" : made.out;
    return c;
}

}  // namespace qv::test
