// The text painter lives with the paragraph it wraps.
#pragma once

#include "toolkit/text/paragraph.h"
