// What the interface checks before a write, and what a write's result means to the caller.
#pragma once

#include <string>

#include "config/capi/Call.h"
#include "tarvo/tarvo.h"

struct tarvo_settings;

namespace tarvo_capi {

// TARVO_REFUSED, naming the cause, when the section, the key or `value` (null: none) would
// change the file's structure; the engine's own rules decide. Since the manager's puts answer 0
// for refused text and for a failed write alike, this check tells the two apart beforehand.
tarvo_status CheckStructure(const Names& names, const std::wstring* value);

// TARVO_READ_ONLY for a snapshot's handle, which writes nothing.
tarvo_status CheckWritable(const tarvo_settings& settings);

// A put's checks: CheckWritable, then CheckStructure; a batch remembers a refused put, so that
// its commit writes nothing.
tarvo_status CheckWrite(tarvo_settings& settings, const Names& names, const std::wstring* value);

// TARVO_OK for a put or delete of the manager that returned nonzero, else TARVO_IO_ERROR.
tarvo_status WriteResult(int result, tarvo_settings& settings);

} // namespace tarvo_capi
