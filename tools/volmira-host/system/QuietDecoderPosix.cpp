// libmpg123 prints its notes on damaged or unusual MP3 frames straight to standard error, where
// they would break into the tool's own lines; libsndfile creates its decoder without a way to
// ask for quiet. The tool's own mpg123_new stands in for the library's for every caller in the
// process (the dynamic linker finds the program's definition first), creates the decoder with
// the library's, and makes it quiet. What the tool reports of such a file is its own.

#include <dlfcn.h>
#include <mpg123.h>

extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    using Create = mpg123_handle* (*) (const char*, int*);
    static const auto create = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "mpg123_new"));

    if (create == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;

        return nullptr;
    }

    auto* handle = create (decoder, error);

    if (handle != nullptr)
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    return handle;
}
