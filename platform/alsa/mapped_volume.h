// The scale of alsamixer and of `amixer -M`: a mixer element's value as a level from 0 to 1, and back.
//   - An element with dB information over more than 24 dB: cubic, the level is the cube root of the linear
//     factor, 10^((dB - max) / 60), stretched so that the element's lowest dB is 0 (unless that lowest is mute).
//   - One with dB information over 24 dB or less: linear in dB.
//   - One without: linear in the element's raw steps.
#ifndef TONMAR_PLATFORM_ALSA_MAPPED_VOLUME_H
#define TONMAR_PLATFORM_ALSA_MAPPED_VOLUME_H

namespace alsa_backend {

// The maths library's functions the mapping needs; the tool takes them from the library alsa-lib loaded.
struct Maths {
  double (*exp10)(double);
  double (*log10)(double);
  long (*lrint)(double);
};

// An element's range: in hundredths of a dB when `decibels`, else in its raw steps.
struct VolumeRange {
  bool decibels;
  long min;
  long max;
};

// alsa-lib's number for a lowest dB that is mute.
constexpr long kMuteDecibels = -9999999;

// The level of a value (in the range's unit).
double level_of(const VolumeRange& range, long value, const Maths& maths);

// The level a set aims at, as `amixer -M sset` would aim for the same percent. A level arrives as a float, the
// nearest to what the user wrote (0.35 is 0.3499999940); taken to seven decimals, the most a float holds, it is the
// decimal the user meant. amixer puts a percent on a scale of INT32_MAX / 100 steps before it maps it to the
// element; the level goes through the same steps, so that at an element's half step the tool rounds where amixer
// does.
double intended_level(float level, const Maths& maths);

// The value (in the range's unit) nearest to a level from 0 to 1.
long value_for(const VolumeRange& range, double level, const Maths& maths);

}  // namespace alsa_backend

#endif
