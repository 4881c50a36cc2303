// The byte scans live with the text search; this name stays for the engine's own files.
#pragma once

#include "textsearch/byte_scan.h"
