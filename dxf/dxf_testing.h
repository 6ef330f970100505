// Hooks of the DXF reader for tests and fuzz targets only; the product never sets them.
#pragma once

#include <cstddef>

// Bytes a file opened by path is read in at a time (64 KB); the fuzz target that compares
// reading a file with reading memory makes it a few bytes wide.
extern size_t g_dxf_window_bytes;

// 0 makes dxf_read_plain_entity refuse every entity, so that a test can read a drawing both
// ways and compare.
extern int g_dxf_plain_reader;

// Groups read so far by every file (code lines, binary codes), for tests that check that a
// reader goes over each part of a drawing once.
extern long g_dxf_groups_read;
