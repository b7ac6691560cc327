#include "platform/host.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  veskar::Host& host = veskar::NativeHost();
  return veskar::RunVeskar(host, veskar::CommandArguments(argc, argv));
}
