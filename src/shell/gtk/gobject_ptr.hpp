/*
 * Each deleter calls its type's own release function. A unique_ptr holding one of these therefore
 * releases exactly one reference or allocation. GObjectPtr adopts a reference the caller already
 * holds and never takes one of its own.
 */
#pragma once
// Owning handles for GLib-family objects, so every reference is dropped once.

#include <glib-object.h>

#include <memory>

namespace stowage::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace stowage::shell
