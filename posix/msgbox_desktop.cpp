// The desktop front end: loads the GTK module the first time a box is to be
// shown on a display, and keeps it for the boxes that follow.
#include "internal.h"
#include "windows.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#ifndef MERONG_MODULE_DIR
#error "MERONG_MODULE_DIR: where the module is, from the program's folder"
#endif

namespace {

const char module_name[] = "merong-gtk.so";

using open_fn = int (*)();
using box_fn = void (*)(const char *, const char *);

enum class Desktop { untried, missing, ready };
Desktop desktop = Desktop::untried;
box_fn show_box = nullptr;

bool display_named()
{
    const char *const variables[] = {"WAYLAND_DISPLAY", "DISPLAY"};
    return std::ranges::any_of(variables, [](const char *variable) {
        const char *value = getenv(variable);
        return value && *value;
    });
}

// Whether nobody but root and this user can have put the file at `real` (a
// path with no link in it) where it is: it, and every folder from the root
// down to it, owned by one of them and writable by nobody else. A sticky
// folder (/tmp) is the exception: anyone may write there, but only the owner
// of what is in it can move or replace that, and the next folder down is
// held to the rule.
bool only_ours(const std::string &real)
{
    const uid_t me = geteuid();
    for (size_t end = 1;; end = real.find('/', end + 1)) {
        std::string at = real.substr(0, end);
        struct stat info;
        if (lstat(at.c_str(), &info) != 0 || (info.st_uid != 0 && info.st_uid != me))
            return false;
        bool last = end == std::string::npos;
        bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && !last;
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !sticky_folder)
            return false;
        if (last)
            return S_ISREG(info.st_mode);
    }
}

// The module where it is installed in relation to the program, under
// whatever prefix (a build tree is laid out the same way), and nowhere else:
// not beside the program, nor anywhere another user could have planted one.
void *load_module()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return nullptr;
    std::string path(self, static_cast<size_t>(n));
    path.erase(path.rfind('/') + 1);
    path += MERONG_MODULE_DIR "/";
    path += module_name;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real) || !only_ours(real))
        return nullptr;
    return dlopen(real, RTLD_NOW | RTLD_LOCAL);
}

bool open_desktop()
{
    void *module = load_module();
    if (!module)
        return false;
    auto open = reinterpret_cast<open_fn>(dlsym(module, "merong_desktop_open"));
    show_box = reinterpret_cast<box_fn>(dlsym(module, "merong_desktop_message_box"));
    if (!open || !show_box) {
        dlclose(module);
        return false;
    }
    // A toolkit that has been started cannot be taken out of the process
    // again: the module stays, even when the display could not be opened.
    return open();
}

} // namespace

int desktop_message_box(const std::string &caption, const std::string &text)
{
    if (desktop == Desktop::untried) {
        if (!display_named())
            return 0; // and GTK is never loaded; a display named later counts
        desktop = open_desktop() ? Desktop::ready : Desktop::missing;
    }
    if (desktop != Desktop::ready)
        return 0;
    show_box(caption.c_str(), text.c_str());
    return IDOK;
}
