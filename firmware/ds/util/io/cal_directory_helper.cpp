#include "ds/util/io/cal_directory_helper.h"

#include <functional>
#include <gsl/util>
#include <utility>

#include "fs/api/file_api.h"

namespace ds::util::io {
namespace {

using Visitor = std::function<void(const std::string& path, const filestat_FS& status)>;

int walk(const std::string& dir, bool recursive, const Visitor& visit) {
    file_FS* listing = opendir_FS(dir.c_str());
    if (listing == nullptr) {
        return CalDirectoryHelper::kOpenFailed;
    }
    const auto closeOnException = gsl::finally([&] {
        if (listing != nullptr) {
            closedir_FS(listing);
        }
    });
    int result = CalDirectoryHelper::kOk;
    filestat_FS status;
    while (result == CalDirectoryHelper::kOk) {
        const dirent_FS* entry = readdir_FS(listing, &status);
        if (entry == nullptr) {
            break;
        }
        const std::string path = dir + '/' + entry->name;
        visit(path, status);
        if (recursive && status.isDirectory()) {
            result = walk(path, recursive, visit);
        }
    }
    if (closedir_FS(std::exchange(listing, nullptr)) != 0) {
        return result == CalDirectoryHelper::kOk ? CalDirectoryHelper::kCloseFailed : -result;
    }
    return result;
}

int collect(const std::string& dir, bool directories, std::vector<std::string>& out) {
    return walk(dir, true, [&](const std::string& path, const filestat_FS& status) {
        if (status.isDirectory() == directories) {
            out.push_back(path);
        }
    });
}

}  // namespace

int CalDirectoryHelper::getSize(const std::string& dir, std::uint64_t& size, bool recursive) {
    return walk(dir, recursive,
                [&](const std::string&, const filestat_FS& status) { size += status.isDirectory() ? 0 : status.size; });
}

int CalDirectoryHelper::getFilesRecursive(const std::string& dir, std::vector<std::string>& out) {
    return collect(dir, false, out);
}

int CalDirectoryHelper::getDirectoriesRecursive(const std::string& dir, std::vector<std::string>& out) {
    return collect(dir, true, out);
}

}  // namespace ds::util::io
