// Builds a multipart/form-data body part by part in a byte buffer; the caller sends it with the same boundary.
// Names, file names and the boundary go in byte for byte, unquoted: callers pass plain names. One thread per body.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// A field part without a file name, else a file part whose content type follows the file name's extension. The value
// bytes are written only when there are any; the part's closing CR LF always.
void appendFormPart(ktByteBuffer& body, const ktString& name, const void* bytes, std::uint32_t count,
                    const char* fileName, const char* boundary);
// Field parts; an empty value adds nothing at all.
void appendFormBytes(ktByteBuffer& body, const ktString& name, const ktByteBuffer& value, const char* boundary);
void appendFormString(ktByteBuffer& body, const ktString& name, const ktString& value, const char* boundary);
void appendFormWString(ktByteBuffer& body, const ktString& name, const ktWString& value, const char* boundary);
void appendFormInt(ktByteBuffer& body, const ktString& name, std::int64_t value, const char* boundary);
// Always a file part, also for an empty file.
void appendFormFile(ktByteBuffer& body, const ktString& name, const ktByteBuffer& contents, const char* fileName,
                    const char* boundary);
void closeFormBody(ktByteBuffer& body, const char* boundary);
