// Windows has no limits a user sets on a process before starting it (no ulimit): nothing to check at start there.
#include "ResourceRequirement.h"

void ResourceRequirement::Check() noexcept { }
