// A libasound.so.2 that offers alsa-lib's error handler call and none of its mixer, put first on the library path to
// show the tool a libasound it cannot use.
extern "C" int snd_lib_error_set_handler(void*) { return 0; }
