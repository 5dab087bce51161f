// Runs one repository search and prints its result, so a test can run it as another user: root reads
// every folder, so an unreadable folder needs a user whom the permissions stop.
#include "connectors/git/repository.hpp"

#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 2)
    return 2;
  const auto search = tallyhour::connectors::git::gitFindRepositories(argv[1]);
  std::cout << (search ? tallyhour::connectors::git::toJson(*search)
                       : tallyhour::connectors::toJson(search.error()))
            << '\n';
  return 0;
}
