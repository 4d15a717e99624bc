/*
 * Writes a section's orientations and labels in two layouts: a Tecplot point zone with one record
 * per point, and a table in blocks of 25 columns. The table reuses one line buffer, so each
 * formatted line has to be written before the next is built.
 */
#include "topology/indexfiles.h"

#include <cstring>

#include "platform/freeform.h"

namespace mc {

namespace {

template <class Out>
void gridIndexTo(Out& out, bool header, SectionSize size, const Section& IQSEC,
                 const Section& INDX) {
  Record rec;
  if (header) {
    out.write(rec.clear().text("TITLE=\"Orientations and grid indexes\""));
    out.write(rec.clear().text("VARIABLES=\"I\",\"J\",\"IQ\",\"INDX\""));
  }
  out.write(rec.clear().text("Zone I=").integer(size.NY).text(",J=").integer(size.NX).text(
      ",F=POINT"));
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q)
      out.write(rec.clear().integer(P).integer(Q).integer(IQSEC(P, Q)).integer(INDX(P, Q)));
}

}  // namespace

void writeGridIndex(Channel& out, bool header, SectionSize size, const Section& IQSEC,
                    const Section& INDX) {
  gridIndexTo(out, header, size, IQSEC, INDX);
}

std::string_view formatPrintableLine(PrintableLine& buf, std::string_view label,
                                     const int32_t* values) {
  std::size_t n = 0;
  // Characters past the 16th are dropped, so label and fields together cannot outgrow the buffer.
  for (char c : label)
    if (n < 16) buf[n++] = c;
  for (int i = 0; i < 25; ++i) {
    char* f = buf.data() + n;
    const int32_t v = values[i];
    if (v > 999 || v < -99) {
      std::memcpy(f, "***", 3);
    } else {
      const bool neg = v < 0;
      int32_t a = neg ? -v : v;
      int pos = 2;
      f[0] = f[1] = f[2] = ' ';
      // Digits go in from the right, at least one even for 0, leaving pos just left of them: -7
      // becomes a blank, the sign and 7, while -99 fills all three columns.
      do {
        f[pos--] = static_cast<char>('0' + a % 10);
        a /= 10;
      } while (a != 0);
      if (neg) f[pos] = '-';
    }
    n += 3;
  }
  return {buf.data(), n};
}

namespace {

template <class Out>
void printableIndexTo(Out& out, SectionSize size, const Section& IQSEC, const Section& INDX) {
  Record rec;
  out.write(rec.clear().text("Index output file written for printing"));
  // Integer division keeps full blocks only: NY = 60 gives two, and columns 51 to 60 are not
  // printed.
  const int32_t NB = size.NY / 25;
  PrintableLine buf;
  std::array<int32_t, 25> v{};
  for (int32_t R = 1; R <= size.NX; ++R)
    for (int32_t B = 1; B <= NB; ++B) {
      const int32_t Q0 = 25 * B - 24;
      out.writeLine("");
      v.fill(R);
      out.writeLine(formatPrintableLine(buf, "I=         ", v.data()));
      for (int i = 0; i < 25; ++i) v[i] = Q0 + i;
      out.writeLine(formatPrintableLine(buf, "J=         ", v.data()));
      for (int i = 0; i < 25; ++i) v[i] = IQSEC(R, Q0 + i);
      out.writeLine(formatPrintableLine(buf, "niq(i,j)=   ", v.data()));
      for (int i = 0; i < 25; ++i) v[i] = INDX(R, Q0 + i);
      out.writeLine(formatPrintableLine(buf, "Grain(i,j)=", v.data()));
    }
}

}  // namespace

void writePrintableIndex(Channel& out, SectionSize size, const Section& IQSEC,
                         const Section& INDX) {
  printableIndexTo(out, size, IQSEC, INDX);
}

}  // namespace mc
