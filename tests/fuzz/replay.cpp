// Runs a fuzz target over the inputs kept in its corpus (files, or folders
// of them), as the suite does: what once failed goes on being tried.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// How many inputs were replayed from path; -1 when something there could not
// be read.
int replay(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fprintf(stderr, "%s: not found\n", path.c_str());
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        int count = 0;
        DIR *dir = opendir(path.c_str());
        if (!dir)
            return -1;
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            int replayed = replay(path + "/" + entry->d_name);
            if (replayed < 0) {
                count = -1;
                break;
            }
            count += replayed;
        }
        closedir(dir);
        return count;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return -1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), {});
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A corpus that is missing, or empty, tries nothing: that is no pass.
    int count = 0;
    for (int i = 1; i < argc; i++) {
        int replayed = replay(argv[i]);
        if (replayed <= 0) {
            fprintf(stderr, "%s: no input replayed\n", argv[i]);
            return 1;
        }
        count += replayed;
    }
    printf("%d inputs, every one held\n", count);
    return argc > 1 ? 0 : 1;
}
