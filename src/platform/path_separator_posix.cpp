/*
 * Gives '/' as the native path separator on POSIX hosts.
 */
#include "core/path_text.h"

namespace zen::pathtext {

char nativeSeparator() { return '/'; }

}  // namespace zen::pathtext
