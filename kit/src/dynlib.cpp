/*
 * Owns one dlopen handle and closes it on Unload, on reassignment and in the destructor. Moves
 * pass the handle along and leave the source empty, so each handle is closed once. error_ holds
 * the reason for the last failed Load or Symbol and is cleared when either succeeds.
 */
#include "kit/dynlib.h"

#include <dlfcn.h>

#include <cstdint>

#include "kit/safefile.h"

namespace kit {
namespace {

std::string LoaderError(const char *fallback) {
    const char *why = dlerror();
    return why ? why : fallback;
}

}  // namespace

DynLib::DynLib(const std::string &path, int flags) { Load(path, flags); }

DynLib::~DynLib() { Unload(); }

DynLib::DynLib(DynLib &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

DynLib &DynLib::operator=(DynLib &&other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynLib::Load(const std::string &path, int flags) {
    Unload();
    // A bare name with no '/' skips the file check below, so dlopen can search the library path
    // for it.
    path_ = path;
    // A path names a file: a FIFO or a device there would block the loader.
    if (path.find('/') != std::string::npos && !CheckRegularFile(path, UINT64_MAX, &error_)) return false;
    dlerror();  // a stale message must not become this call's reason
    // Zero flags mean every symbol is resolved now and kept out of the global namespace.
    handle_ = dlopen(path.c_str(), flags != 0 ? flags : RTLD_NOW | RTLD_LOCAL);
    error_ = handle_ ? std::string() : LoaderError("cannot load the library");
    return handle_ != nullptr;
}

void DynLib::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

void *DynLib::Symbol(const char *name) {
    if (handle_ == nullptr) {
        error_ = std::string(name ? name : "") + ": no library loaded";
        return nullptr;
    }
    // Cleared first so the message read after dlsym belongs to this lookup.
    dlerror();
    void *p = dlsym(handle_, name);
    error_ = p ? std::string() : LoaderError("symbol not found");
    return p;
}

}  // namespace kit
