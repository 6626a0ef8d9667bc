// kelpa: keeps the directories of a file base within their limits.
#include <string>
#include <vector>

#include "kelpa/kelpa.h"
#include "kelpa/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::unique_ptr<kelpa::System> system = kelpa::MakePosixSystem();
  return kelpa::Run(args, kelpa::ProgramDir(argc > 0 ? argv[0] : nullptr), *system);
}
