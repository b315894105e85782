// The test run's first and last steps: "start FILE" starts the run's
// PostgreSQL server and names its folder in FILE, "stop FILE" stops it.
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/PgTestServer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s start|stop FILE\n", argv[0]);
    return 2;
  }
  const std::string action = argv[1];
  try {
    if (action == "start") {
      tarv::test::PgTestServer::StartForRun(argv[2]);
    } else if (action == "stop") {
      tarv::test::PgTestServer::StopForRun(argv[2]);
    } else {
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
