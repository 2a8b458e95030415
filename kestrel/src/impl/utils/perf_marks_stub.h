// The performance marks (perfMark, perfSpan, perfCount, the flags): they
// live with the boot marks in kestrel/src/marks, below the comm, so that
// every layer can mark.
#pragma once

#include "kestrel/src/marks/perf_marks.h"
