// Reading a file mapping while another program may shorten the file: the
// lost pages raise SIGBUS, which ends the process unless the read is
// guarded. CopyFromMapping turns that into a false return.
#pragma once
#include <cstddef>

namespace kit {

// memcpy from a mapping; false (dst partly written) when a page of src is
// gone. Other SIGBUS causes outside such a copy keep their usual effect.
bool CopyFromMapping(void *dst, const void *src, size_t n);

}  // namespace kit
