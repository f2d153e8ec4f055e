#pragma once
// How many threads this process runs: the libraries must leave none behind.

#include <dirent.h>

inline int ThreadCount() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}
