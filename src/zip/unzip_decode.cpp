#include "zip/unzip_decode.h"

#include <algorithm>

namespace tazlon::zip {

void BitReader::RefillSlow() {
  while (m_count <= 56) {
    if (m_p == m_end && !m_dry) {
      auto chunk = m_source.Next();
      m_p = chunk.data();
      m_end = chunk.data() + chunk.size();
      if (chunk.empty()) m_dry = true;
      if (m_end - m_p >= 8) {
        Refill();
        return;
      }
    }
    std::uint64_t byte = 0;
    if (m_p != m_end) {
      byte = *m_p++;
    } else {
      ++m_padded;
    }
    m_bits |= byte << m_count;
    m_count += 8;
  }
}

std::size_t BitReader::ReadBytes(std::uint8_t* dst, std::size_t size) {
  std::size_t done = 0;
  // Whole real bytes still in the bit buffer.
  while (done < size && m_count >= 8 && !(m_padded * 8 >= m_count)) {
    dst[done++] = static_cast<std::uint8_t>(m_bits);
    Drop(8);
  }
  if (done == size) return done;
  if (m_padded * 8 >= m_count && m_padded) return done;  // only padding left
  // The bit buffer is empty of real bytes: its fast refill may have looked
  // ahead, but those bytes were not consumed from the chunk, so continue there.
  m_bits = 0;
  m_count = 0;
  while (done < size) {
    if (m_p == m_end) {
      if (m_dry) break;
      auto chunk = m_source.Next();
      m_p = chunk.data();
      m_end = chunk.data() + chunk.size();
      if (chunk.empty()) {
        m_dry = true;
        break;
      }
    }
    std::size_t n = std::min<std::size_t>(size - done, m_end - m_p);
    std::memcpy(dst + done, m_p, n);
    m_p += n;
    done += n;
  }
  return done;
}

SlidingWindow::SlidingWindow(ByteSink& sink)
    : m_sink(sink), m_buf(new std::uint8_t[kFlushAt + kSlack]) {
  std::memset(m_buf.get(), 0, kHistory);
}

bool SlidingWindow::Flush() {
  std::uint8_t* buf = m_buf.get();
  if (pos > m_flushed) {
    bool ok = m_sink.Put(buf + m_flushed, pos - m_flushed);
    m_total += pos - m_flushed;
    m_flushed = pos;
    if (!ok) return false;
  }
  if (pos >= kFlushAt) {
    std::memmove(buf, buf + pos - kHistory, kHistory);
    pos = kHistory;
    m_flushed = kHistory;
  }
  return true;
}

}  // namespace tazlon::zip
