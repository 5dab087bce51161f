#pragma once

#include <glib-object.h>

#include <memory>

namespace tallyhour::shell {

struct GObjectUnref {
  void operator()(gpointer object) const
  {
    if (object)
      g_object_unref(object);
  }
};

// Owns one reference to a GObject and releases it when dropped.
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace tallyhour::shell
