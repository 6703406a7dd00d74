/*
 * Reads and checks the updater's section of the configuration and turns endpoint templates into
 * the addresses that are fetched. read_settings admits only https endpoints and an optional public
 * key. expand_endpoint fills each placeholder in both its plain and its percent-encoded form with
 * the helpers above it, and platform_keys and running_arch supply the values the manifest is
 * looked up by.
 */
#include "updater/settings.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>

namespace vocanta::updater {
namespace {

bool is_https(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  return address.size() > scheme.size() &&
         std::ranges::equal(address.substr(0, scheme.size()), scheme, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string upper(std::string_view text) {
  std::string folded(text);
  std::ranges::transform(folded, folded.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return folded;
}

// Percent-encoding may be written in either case ("%7b" is "%7B").
void replace_encoded(std::string& text, std::string_view name, std::string_view to) {
  // Both sides are upper-cased, so the placeholder name's case is ignored too: "%7btarget%7d" also
  // matches; positions agree because toupper keeps the length.
  const std::string wanted = upper("%7B%7B" + std::string(name) + "%7D%7D");
  for (std::size_t at = upper(text).find(wanted); at != std::string::npos;
       at = upper(text).find(wanted, at + to.size())) {
    text.replace(at, wanted.size(), to);
  }
}

}  // namespace

std::expected<Settings, std::string> read_settings(const nlohmann::json& section) {
  if (!section.is_object()) return std::unexpected(std::string("no updater settings"));
  Settings settings;
  auto endpoints = section.find("endpoints");
  // A missing, non-array or empty list is refused, so a successful read has at least one endpoint.
  if (endpoints == section.end() || !endpoints->is_array() || endpoints->empty()) {
    return std::unexpected(std::string("no update endpoint"));
  }
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return std::unexpected(std::string("an endpoint is not a text"));
    const auto& address = endpoint.get_ref<const std::string&>();
    if (!is_https(address)) {
      return std::unexpected("the update endpoint must use https: " + address);
    }
    settings.endpoints.push_back(address);
  }
  // The key is optional; a missing or non-text value leaves it empty.
  if (auto pubkey = section.find("pubkey"); pubkey != section.end() && pubkey->is_string()) {
    settings.pubkey = pubkey->get<std::string>();
  }
  return settings;
}

std::string expand_endpoint(std::string_view address, const Placeholders& values) {
  std::string url(address);
  for (auto [name, value] : {std::pair<std::string_view, std::string_view>{"target", values.target},
                             {"arch", values.arch},
                             {"current_version", values.current_version},
                             {"bundle_type", values.bundle_type}}) {
    // For example "{{target}}-{{arch}}.json" with target "linux" and arch "x86_64" becomes
    // "linux-x86_64.json".
    replace_all(url, "{{" + std::string(name) + "}}", value);
    replace_encoded(url, name, value);
  }
  return url;
}

std::vector<std::string> platform_keys(const Placeholders& values) {
  const std::string base = values.target + "-" + values.arch;
  // The key with the bundle type comes first, before the bare "target-arch" key.
  return {base + "-" + values.bundle_type, base};
}

std::string running_arch() {
  utsname name{};
  // A failed uname gives "unknown" instead of an error.
  if (uname(&name) != 0) return "unknown";
  return name.machine;
}

}  // namespace vocanta::updater
