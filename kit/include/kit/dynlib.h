// A shared library loaded at run time (dlopen), unloaded when the object
// goes. Names are bound into typed function-pointer slots:
//
//   kit::DynLib lib("qelproto.so");
//   MonProto_GetCodeCount_t count = nullptr;
//   if (!lib.Bind("_GetCodeCount", count)) report(lib.Error());
#pragma once
#include <string>
#include <type_traits>
#include <utility>

namespace kit {

class DynLib {
public:
    DynLib() = default;
    // Loads path at once (RTLD_NOW | RTLD_LOCAL unless flags say otherwise);
    // see IsLoaded() and Error().
    explicit DynLib(const std::string &path, int flags = 0);
    ~DynLib();
    DynLib(DynLib &&other) noexcept;
    DynLib &operator=(DynLib &&other) noexcept;
    DynLib(const DynLib &) = delete;
    DynLib &operator=(const DynLib &) = delete;

    // Unloads what was loaded, then loads path. False on failure, with the
    // loader's reason in Error().
    bool Load(const std::string &path, int flags = 0);
    // Unloading invalidates every pointer bound from the library.
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    explicit operator bool() const { return IsLoaded(); }
    const std::string &Path() const { return path_; }
    // The loader's reason when the last Load or Symbol failed; empty when
    // it succeeded.
    const std::string &Error() const { return error_; }

    // The address of name, or null (Error() then says why).
    void *Symbol(const char *name);

    // Binds name into slot, a function pointer; on a miss slot becomes null
    // and the result is false.
    template <class Fn>
    bool Bind(const char *name, Fn &slot) {
        static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>,
                      "Bind fills function pointers");
        slot = reinterpret_cast<Fn>(Symbol(name));
        return slot != nullptr;
    }

private:
    void *handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace kit
