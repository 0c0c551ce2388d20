// A browser page sets the program no limits of the process's own to check at start: the page's memory is its heap.
#include "ResourceRequirement.h"

void ResourceRequirement::Check() noexcept { }
