// The plug-in's settings (its section of the configuration) and the address
// it asks.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vocanta::updater {

struct Settings {
  std::vector<std::string> endpoints;  // address templates, https only
  std::string pubkey;                  // Base64 of a minisign public-key file
};

// {"endpoints": [...], "pubkey": "..."}. An endpoint that is not https is
// refused, so nothing is ever fetched in the clear.
std::expected<Settings, std::string> read_settings(const nlohmann::json& section);

struct Placeholders {
  std::string target;           // operating system: "linux"
  std::string arch;             // processor: "x86_64"
  std::string current_version;  // the running version
  std::string bundle_type;      // installation kind: "portable"
};

// Replaces every placeholder, written as "{{name}}" or percent-encoded as
// "%7B%7Bname%7D%7D", in the whole address.
std::string expand_endpoint(std::string_view address, const Placeholders& values);

// "linux-x86_64-portable", then "linux-x86_64".
std::vector<std::string> platform_keys(const Placeholders& values);

// The running system's processor name, as uname reports it.
std::string running_arch();

}  // namespace vocanta::updater
