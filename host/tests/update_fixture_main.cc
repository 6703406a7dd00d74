// Test builds only: the program over the real page, whose update plug-in
// asks a loopback test service and trusts its self-signed certificate. The
// end-to-end test of updates starts it from a portable installation made by
// the release script. The service's address and the signing key of the run
// come from VOCANTA_UPDATER_TEST_ENDPOINT and VOCANTA_UPDATER_TEST_PUBKEY,
// the certificate from VOCANTA_UPDATER_TEST_CA.
#include "app/start.h"
#include "app/vocanta_config.h"
#include "updater/plugin.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  const char* endpoint = std::getenv("VOCANTA_UPDATER_TEST_ENDPOINT");
  const char* pubkey = std::getenv("VOCANTA_UPDATER_TEST_PUBKEY");
  if (endpoint == nullptr || pubkey == nullptr) {
    std::fprintf(stderr, "needs VOCANTA_UPDATER_TEST_ENDPOINT and VOCANTA_UPDATER_TEST_PUBKEY\n");
    return 2;
  }
  vocanta::shell::Builder builder;
  builder.add_plugin(vocanta::updater::make_plugin());
  builder.set_command_handler(vocanta::app::host_commands());
  builder.keep_in_order({"read_data_file", "write_data_file"});
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") builder.allow_automation();
  }
  auto context = vocanta::app::make_context(vocanta::bundle::embedded_assets());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 101;
  }
  context->config.plugin_settings["updater"] = {{"endpoints", {endpoint}}, {"pubkey", pubkey}};
  if (auto ran = builder.run(*context); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}
