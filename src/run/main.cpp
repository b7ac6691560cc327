/*
 * Passes the native host and the arguments to RunVeskar, whose result is the exit code.
 */
#include "platform/host.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  veskar::Host& host = veskar::NativeHost(argc > 0 ? argv[0] : nullptr);
  return veskar::RunVeskar(host, veskar::CommandArguments(argc, argv));
}
