#pragma once

namespace api {

// Initialises the HTTP library once per process. Call it before creating anything that must
// outlive the library's own clean-up at exit.
void initialise_transport();

} // namespace api
