// Writes a generated workspace into a data folder, so a measurement can start the real program on
// a workspace of a given size: prepare_data_folder FOLDER ENTRIES
#include "bench/workspace_generator.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  int entries = 0;
  if (argc != 3 || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), entries).ec != std::errc() ||
      entries < 0) {
    std::fprintf(stderr, "usage: prepare_data_folder FOLDER ENTRIES\n");
    return 2;
  }
  tallyhour::bench::WorkspaceShape shape;
  shape.entries = entries;
  if (!tallyhour::bench::prepareDataFolder(argv[1], shape)) {
    std::fprintf(stderr, "the data folder %s could not be prepared\n", argv[1]);
    return 1;
  }
  return 0;
}
