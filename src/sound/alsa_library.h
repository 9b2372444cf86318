// libasound, loaded when the ALSA back end is first asked for rather than linked into every
// program: a process that never opens ALSA (the feed to standard output, the tool's offline
// commands) then reads no ALSA configuration, loads none of its plugins (the sound server's,
// whose client connects and writes to stderr when it has no home to keep its keys in) and maps
// none of it.
//
// The table holds the functions the ALSA back end calls, typed from <alsa/asoundlib.h>; the
// ABI (libasound.so.2) has kept them since ALSA 1.0. Once loaded, the library stays mapped for
// the life of the process (no dlclose): open PCMs and ALSA's configuration cache live in it.
#pragma once

#include <alsa/asoundlib.h>

#include <optional>
#include <string>

namespace qorlum {

#define QORLUM_ALSA_FUNCTIONS(X)                                                                   \
    X(snd_device_name_hint)                                                                        \
    X(snd_device_name_get_hint)                                                                    \
    X(snd_device_name_free_hint)                                                                   \
    X(snd_lib_error_set_handler)                                                                   \
    X(snd_strerror)                                                                                \
    X(snd_pcm_open)                                                                                \
    X(snd_pcm_close)                                                                               \
    X(snd_pcm_drop)                                                                                \
    X(snd_pcm_prepare)                                                                             \
    X(snd_pcm_recover)                                                                             \
    X(snd_pcm_readi)                                                                               \
    X(snd_pcm_writei)                                                                              \
    X(snd_pcm_set_params)                                                                          \
    X(snd_pcm_get_params)                                                                          \
    X(snd_pcm_poll_descriptors)                                                                    \
    X(snd_pcm_poll_descriptors_count)                                                              \
    X(snd_pcm_poll_descriptors_revents)                                                            \
    X(snd_pcm_hw_params_sizeof)                                                                    \
    X(snd_pcm_hw_params)                                                                           \
    X(snd_pcm_hw_params_any)                                                                       \
    X(snd_pcm_hw_params_set_access)                                                                \
    X(snd_pcm_hw_params_set_buffer_size_near)                                                      \
    X(snd_pcm_hw_params_set_channels)                                                              \
    X(snd_pcm_hw_params_set_format)                                                                \
    X(snd_pcm_hw_params_set_period_size_near)                                                      \
    X(snd_pcm_hw_params_set_rate)                                                                  \
    X(snd_pcm_hw_params_set_rate_resample)                                                         \
    X(snd_pcm_sw_params_sizeof)                                                                    \
    X(snd_pcm_sw_params)                                                                           \
    X(snd_pcm_sw_params_current)                                                                   \
    X(snd_pcm_sw_params_set_avail_min)                                                             \
    X(snd_pcm_sw_params_set_start_threshold)

struct alsa_functions {
#define QORLUM_ALSA_POINTER(name) decltype(&::name) name = nullptr;
    QORLUM_ALSA_FUNCTIONS(QORLUM_ALSA_POINTER)
#undef QORLUM_ALSA_POINTER
};

// The process's libasound.so.2, loaded by the first caller (the others wait for it), with
// ALSA's own error lines silenced: the back end says what failed in its own words. Nothing when
// the library cannot be loaded or lacks a function; `why` then says which, and the next call
// tries again.
const alsa_functions* alsa_library(std::string* why = nullptr);

} // namespace qorlum
