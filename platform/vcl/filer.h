// TWriter and TReader together, for code that both writes and reads the binary
// component stream; code that needs only one includes filer_writer.h or
// filer_reader.h.
#pragma once

#include "platform/vcl/filer_reader.h"
#include "platform/vcl/filer_writer.h"
