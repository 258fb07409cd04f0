// SPDX-License-Identifier: MIT
/// \file
/// The whole public interface of TvnIOu: both data streams, the four exceptions, the two
/// identifier classes that the streams read and write with their free functions, and the
/// version.
#pragma once

#include <tarvon/TvnException.h>
#include <tarvon/io/DataInputStream.h>
#include <tarvon/io/DataOutputStream.h>
#include <tarvon/io/EOFException.h>
#include <tarvon/io/Failure.h>
#include <tarvon/io/IOException.h>
#include <tarvon/io/Identifiers.h>
#include <tarvon/io/UTFDataFormatException.h>
#include <tarvon/io/Version.h>
#include <tarvon/utility/UID.h>
#include <tarvon/utility/UUID.h>
