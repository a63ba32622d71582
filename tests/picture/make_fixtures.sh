#!/usr/bin/env bash
# Generates the picture fixtures (colour, stills, geometry) with the ffmpeg command, and
# ffmpeg's own conversion of each first picture to RGB (NAME.rgb, rgb24), once per
# fixture directory; a lock keeps parallel runs apart.
set -euo pipefail
version=14
source "$(dirname "$0")/../support/fixture_dir.sh" "$1/picture" "$version"
here=$(cd "$(dirname "$0")" && pwd)
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
bars="smptehdbars=size=192x108:rate=25"
# ref FILE [FILTER]: ffmpeg's conversion of the first picture to rgb24 (FILTER before it).
# Pictures of more than 8 bits also get rgb48le (NAME.rgb48): ffmpeg's rgb24 output of
# those is dithered up to 3.5 away from the exact value, its 16-bit output is not.
ref() {
  ff -i "$1" -frames:v 1 ${2:+-vf "$2"} -f rawvideo -pix_fmt rgb24 "$1.rgb"
  case "$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$1")" in
    *10le|*12le) ff -i "$1" -frames:v 1 ${2:+-vf "$2"} -f rawvideo -pix_fmt rgb48le "$1.rgb48" ;;
  esac
}
# tagged NAME MATRIX RANGE PIXFMT CODEC...: bars converted and tagged with that description.
tagged() {
  local name=$1 matrix=$2 range=$3 pixfmt=$4; shift 4
  ff -f lavfi -i "${size:-$bars}" -frames:v 3 -vf "scale=out_color_matrix=$matrix:out_range=$range,format=$pixfmt" \
     -colorspace "$matrix" -color_range "$range" "$@" "$name"
  ref "$name"
}

# Colour: every matrix and both ranges, as the stream states them.
tagged bt709_tv.mp4 bt709 tv yuv420p -color_primaries bt709 -color_trc bt709 -c:v libx264 -qp 10
tagged bt709_pc.mp4 bt709 pc yuv420p -color_primaries bt709 -color_trc bt709 -c:v libx264 -qp 10
tagged bt601_tv.mkv smpte170m tv yuv420p -c:v ffv1
tagged bt601_pc.mkv bt470bg pc yuv444p -c:v ffv1
tagged fcc_tv.mkv fcc tv yuv422p -c:v ffv1
tagged smpte240m_tv.mkv smpte240m tv yuv420p -c:v ffv1
tagged bt2020_tv10.mkv bt2020nc tv yuv420p10le -color_primaries bt2020 -c:v ffv1
tagged bt709_422p10.mov bt709 tv yuv422p10le -c:v prores_ks -profile:v 2 \
   -bsf:v prores_metadata=color_primaries=bt709:color_trc=bt709:colorspace=bt709
size="smptehdbars=size=256x144:rate=25" tagged dnxhr.mov bt709 tv yuv422p -c:v dnxhd -profile:v dnxhr_sq
ff -f lavfi -i "$bars" -frames:v 3 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p mjpeg_yuvj.avi
ref mjpeg_yuvj.avi
# HDR: PQ and HLG transfers over BT.2020 (the right matrix; ffmpeg's rgb24 does not tone map).
tagged pq.mkv bt2020nc tv yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -c:v ffv1
tagged hlg.mkv bt2020nc tv yuv420p10le -color_primaries bt2020 -color_trc arib-std-b67 -c:v ffv1
# Silent streams: the matrix is guessed from the height (BT.709 above 576 lines, BT.601 below).
ff -f lavfi -i "smptehdbars=size=1280x720:rate=25" -frames:v 1 -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" \
   -c:v ffv1 untagged_720.mkv
ref untagged_720.mkv "scale=in_color_matrix=bt709"
ff -f lavfi -i "smptebars=size=320x240:rate=25" -frames:v 1 -vf "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p" \
   -c:v ffv1 untagged_240.mkv
ref untagged_240.mkv "scale=in_color_matrix=bt601"
# Contradictory and invalid descriptions: an RGB matrix and a reserved one on YUV H.264.
ff -f lavfi -i "$bars" -frames:v 1 -pix_fmt yuv420p -c:v libx264 -bsf:v h264_metadata=matrix_coefficients=0 rgb_on_yuv.mp4
ff -f lavfi -i "$bars" -frames:v 1 -pix_fmt yuv420p -c:v libx264 -bsf:v h264_metadata=matrix_coefficients=3 reserved.mp4
for f in rgb_on_yuv.mp4 reserved.mp4; do ref "$f" "scale=in_color_matrix=bt601:in_range=tv"; done

# Stills: a JPEG alone and a folder of JPEGs (a timelapse), a junk file named .jpg, and a
# JPEG whose EXIF block says "rotate 90 degrees clockwise" (orientation 6).
ff -f lavfi -i "testsrc2=size=160x120" -frames:v 1 -q:v 2 still.jpg
ref still.jpg
mkdir -p jpegs
for i in 1 2 3; do
  v=$(printf '%02x' $((i * 60)))
  ff -f lavfi -i "color=c=0x$v$v$v:s=160x120" -frames:v 1 -q:v 2 "jpegs/img$i.jpg"
done
echo "this is not a picture at all" > junk.jpg
python3 "$here/exif_orientation.py" still.jpg exif6.jpg 6
ff -i still.jpg -vf transpose=clock -f rawvideo -pix_fmt rgb24 exif6.jpg.rgb
python3 "$here/exif_orientation.py" still.jpg exif_corrupt.jpg corrupt

# Geometry: phone-style rotations in the track header (ffmpeg's reference turns them
# upright itself), one turned by a display-orientation message in the H.264 stream, a
# tilt that is not a quarter turn, non-square pixels, and top-field-first interlacing.
ff -f lavfi -i "$bars" -frames:v 3 -c:v libx264 -pix_fmt yuv420p upright.mp4
for d in 90 180 270 45; do python3 "$here/mp4_rotation.py" upright.mp4 "turn$d.mp4" "$d"; done
for d in 90 180 270; do ref "turn$d.mp4"; done
ff -noautorotate -i turn90.mp4 -frames:v 1 -f rawvideo -pix_fmt rgb24 turn90.mp4.stored.rgb
ref upright.mp4
ff -i upright.mp4 -c copy -bsf:v h264_metadata=display_orientation=insert:rotate=90 sei90.mp4
ref sei90.mp4  # the message asks for 90 degrees anticlockwise
ff -f lavfi -i "$bars" -frames:v 3 -vf setsar=4/3 -c:v libx264 -pix_fmt yuv420p hdv.mkv
ff -f lavfi -i "testsrc2=size=192x108:rate=25" -frames:v 12 -c:v mpeg2video -g 4 -flags +ilme+ildct -top 1 tff.mkv

# Timing: B-frames in AVI (no presentation times in the container) and in elementary
# streams, GIF and APNG with
# per-picture delays (0.04 s for five pictures, then 0.2 s), Matroska of 250 pictures
# whose sound runs longer. NAME.all.rgb: every picture as ffmpeg decodes it.
all() { ff -i "$1" -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$1.all.rgb"; }
tsrc="testsrc2=size=128x96:rate=25"
ff -f lavfi -i "$tsrc" -frames:v 20 -c:v mpeg4 -bf 2 -vtag XVID -q:v 3 xvid.avi
ff -f lavfi -i "$tsrc" -frames:v 20 -c:v libx264 -bf 2 -pix_fmt yuv420p h264.avi
delays="settb=1/100,setpts='if(lt(N,5),N*4,20+(N-5)*20)'"
ff -f lavfi -i "$tsrc" -frames:v 10 -vf "$delays" -fps_mode passthrough delays.gif
ff -f lavfi -i "$tsrc" -frames:v 10 -vf "$delays" -fps_mode passthrough -f apng -plays 0 delays.apng
# Elementary streams with B-frames: no container, packets timed by decoding order only.
ff -f lavfi -i "$tsrc" -frames:v 20 -c:v mpeg2video -bf 2 elementary.m2v
ff -f lavfi -i "$tsrc" -frames:v 20 -c:v mpeg4 -bf 2 elementary.m4v
for f in xvid.avi h264.avi elementary.m2v elementary.m4v delays.gif delays.apng; do all "$f"; done
ff -f lavfi -i "$tsrc" -f lavfi -i "sine=duration=12" -map 0:v -map 1:a -frames:v 250 -c:v libx264 -pix_fmt yuv420p \
   -c:a pcm_s16le n250.mkv
# The same with AAC sound: the encoder's priming starts the pictures 0.023 s late, and
# the Matroska muxer's DURATION tag gives the track's end time (10.023 s), not its length.
ff -f lavfi -i "$tsrc" -f lavfi -i "sine=duration=12" -map 0:v -map 1:a -frames:v 250 -c:v libx264 -pix_fmt yuv420p \
   -c:a aac n250_aac.mkv

# Alpha: VP9 in WebM with an alpha layer (left half opaque, right half at 64), and the
# libvpx decoder's picture with its alpha as rgba.
ff -f lavfi -i "$tsrc" -frames:v 5 -vf "format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,64),255,64)'" \
   -c:v libvpx-vp9 -pix_fmt yuva420p alpha.webm
ff -c:v libvpx-vp9 -i alpha.webm -frames:v 1 -f rawvideo -pix_fmt rgba alpha.webm.rgba
# A 64x48 logo in every format with alpha the reader reads: transparent (with colour
# under the transparent pixels) but for an opaque red square and a green one at alpha
# 128. NAME.rgba: ffmpeg's straight RGBA of the first picture (rgba64le, NAME.rgba64, for
# pictures of more than 8 bits).
square1='between(X\,8\,27)*between(Y\,8\,27)'
square2='between(X\,32\,55)*between(Y\,16\,35)'
logo() { ff -f lavfi -i "color=black:size=64x48,format=rgba" -frames:v 1 -vf "geq=$1" "$2"; }
logo "r='if($square1\,255\,if($square2\,0\,40))':g='if($square2\,255\,0)':b='if($square1+$square2\,0\,200)':a='if($square1\,255\,if($square2\,128\,0))'" alpha_logo.png
# The same with an alpha plane that is all 0, and one that is all 255.
logo "r='X*4':g='Y*5':b=128:a=0" alpha_zero.png
logo "r='X*4':g='Y*5':b=128:a=255" alpha_full.png
rgba() {
  ff ${2:+-c:v "$2"} -i "$1" -frames:v 1 -f rawvideo -pix_fmt rgba "$1.rgba"
  case "$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$1")" in
    *10le|*12le) ff -i "$1" -frames:v 1 -f rawvideo -pix_fmt rgba64le "$1.rgba64" ;;
  esac
}
clip() { ff -loop 1 -t 0.12 -i alpha_logo.png -r 25 "$@"; }
clip -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le alpha_prores.mov
clip -c:v png -pix_fmt rgba alpha_qtpng.mov
clip -c:v qtrle -pix_fmt argb alpha_qtrle.mov
clip -f apng -plays 0 alpha.apng
clip -c:v ffv1 -pix_fmt yuva420p alpha_ffv1.mkv
clip -vf "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=100" alpha.gif
ff -i alpha_logo.png -vf "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=100" \
   -c:v png alpha_pal8.png
ff -i alpha_logo.png -c:v libwebp -lossless 1 alpha_still.webp
clip -c:v libvpx-vp9 -pix_fmt yuva420p -lossless 1 alpha_vp9.webm
for f in alpha_logo.png alpha_zero.png alpha_full.png alpha_prores.mov alpha_qtpng.mov alpha_qtrle.mov alpha.apng \
         alpha_ffv1.mkv alpha.gif alpha_pal8.png alpha_still.webp; do rgba "$f"; done
rgba alpha_vp9.webm libvpx-vp9
# Opaque streams of formats that can carry alpha: ProRes 4444 without it, a palette PNG
# without transparency.
ff -i alpha_full.png -c:v prores_ks -profile:v 4444 -pix_fmt yuv444p10le opaque_prores.mov
ff -i alpha_full.png -vf "format=rgb24,format=pal8" opaque_pal8.png
# A timelapse folder of PNG stills with alpha.
mkdir -p alpha_folder
cp alpha_logo.png alpha_folder/a1.png
cp alpha_logo.png alpha_folder/a2.png

# HDR mapped to SDR BT.709 by the reader's documented chain; the opt-in deinterlacer on
# whole stream (bwdif, one picture out per picture).
tonemap="zscale=transfer=linear:npl=100,format=gbrpf32le,zscale=primaries=bt709,tonemap=tonemap=hable:desat=0,zscale=transfer=bt709:matrix=bt709:range=tv,format=yuv420p"
for f in pq.mkv hlg.mkv; do ff -i "$f" -frames:v 1 -vf "$tonemap" -f rawvideo -pix_fmt rgb24 "$f.sdr.rgb"; done
ff -i tff.mkv -vf bwdif=mode=send_frame:parity=auto:deint=all -f rawvideo -pix_fmt rgb24 tff.mkv.bwdif.rgb
ff -i tff.mkv -frames:v 1 -f rawvideo -pix_fmt rgb24 tff.mkv.rgb

echo "$version" > .stamp
