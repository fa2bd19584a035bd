/*
 * Builds one HTML string that carries its own style, script and six base64 images. In the browser
 * the script copies each hidden image into a pixel array and, once all six are in, colours each
 * canvas pixel from the face pixel its ray hits. Dragging, arrow keys and resizing ask for a
 * redraw, at most one per animation frame. The element ids and the image order written by the C++
 * code are what the style and script look up, so they must change together.
 */
#include "PanoramaPage.h"

#include "Crypto.h"

#include <array>

namespace {

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again. Both quote marks are covered, so the result also fits inside a quoted attribute.
std::string escape_html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The canvas fills the window whatever its pixel size: the script caps its width at 900, so a
// window 1800 pixels wide is drawn at half scale and stretched. touch-action:none leaves finger
// drags to the script's pointer handlers, and pointer-events:none lets a drag start on the title.
constexpr const char* page_style = R"css(
html,body{margin:0;height:100%;overflow:hidden;background:#000;font-family:sans-serif}
#view{position:absolute;inset:0;width:100%;height:100%;cursor:grab;touch-action:none;image-rendering:auto}
img.face{display:none}
#title{position:absolute;left:12px;top:10px;color:#fff;text-shadow:0 0 4px #000;font-size:15px;pointer-events:none}
)css";

// Casts a ray per pixel through the cube of faces, with the viewer's own convention for where
// each face lies and which way is up when a view opens.
constexpr const char* page_script = R"js(
(function(){
  // Each face lies on the cube as the app's skybox has it: face k covers the side of SIDES[k],
  // its image running along `right` (left to right) and `down` (top to bottom).
  var SIDES=[
    {c:[1,0,0], r:[0,0,-1], d:[0,-1,0]},   // face0 left slot  (+X)
    {c:[-1,0,0],r:[0,0,1],  d:[0,-1,0]},   // face1 right slot (-X)
    {c:[0,0,1], r:[1,0,0],  d:[0,-1,0]},   // face2 front slot (+Z)
    {c:[0,0,-1],r:[-1,0,0], d:[0,-1,0]},   // face3 back slot  (-Z)
    {c:[0,1,0], r:[1,0,0],  d:[0,0,1]},    // face4 up slot    (+Y)
    {c:[0,-1,0],r:[1,0,0],  d:[0,0,-1]}    // face5 down slot  (-Y)
  ];
  // The viewer opens with its camera rolled a quarter turn: the room's right, up and forward.
  var ROOM_R=[0,-1,0], ROOM_U=[1,0,0], ROOM_F=[0,0,1];
  function dot(a,b){return a[0]*b[0]+a[1]*b[1]+a[2]*b[2];}
  function comb(a,x,b,y,c,z){return [a[0]*x+b[0]*y+c[0]*z,a[1]*x+b[1]*y+c[1]*z,a[2]*x+b[2]*y+c[2]*z];}
  // The camera's right, up and forward after turning by yaw and pitch (radians) in the room.
  function camera(yaw,pitch){
    var cy=Math.cos(yaw),sy=Math.sin(yaw),cp=Math.cos(pitch),sp=Math.sin(pitch);
    var level=comb(ROOM_R,sy,ROOM_F,cy,ROOM_U,0);
    return {r:comb(ROOM_R,cy,ROOM_F,-sy,ROOM_U,0), u:comb(level,-sp,ROOM_U,cp,ROOM_R,0), f:comb(level,cp,ROOM_U,sp,ROOM_R,0)};
  }
  // Fills out (RGBA, w*h) with the view; faces[k] = {w,h,data} (RGBA).
  function render(faces,out,w,h,yaw,pitch,fov){
    var cam=camera(yaw,pitch),t=Math.tan(fov/2),aspect=w/h,i=0;
    for(var y=0;y<h;y++){
      var sy=(1-2*(y+0.5)/h)*t;
      for(var x=0;x<w;x++,i+=4){
        var sx=(2*(x+0.5)/w-1)*t*aspect;
        var d=comb(cam.f,1,cam.r,sx,cam.u,sy);
        var ax=Math.abs(d[0]),ay=Math.abs(d[1]),az=Math.abs(d[2]),k;
        if(ax>=ay&&ax>=az)k=d[0]>0?0:1; else if(ay>=az)k=d[1]>0?4:5; else k=d[2]>0?2:3;
        var s=SIDES[k],face=faces[k],n=dot(d,s.c);
        var u=(dot(d,s.r)/n+1)/2,v=(dot(d,s.d)/n+1)/2;
        var px=Math.min(face.w-1,Math.max(0,(u*face.w)|0)),py=Math.min(face.h-1,Math.max(0,(v*face.h)|0));
        var j=(py*face.w+px)*4,src=face.data;
        out[i]=src[j];out[i+1]=src[j+1];out[i+2]=src[j+2];out[i+3]=255;
      }
    }
  }
  // Outside a browser (a script that checks the renderer), only the renderer is exported.
  if(typeof document==='undefined'){module.exports={render:render};return;}
  var canvas=document.getElementById('view'),ctx=canvas.getContext('2d');
  var faces=[],yaw=0,pitch=0,fov=80*Math.PI/180,dragging=false,lastX=0,lastY=0,queued=false;
  function draw(){
    queued=false;
    var scale=Math.min(1,900/Math.max(1,window.innerWidth));
    var w=Math.max(1,Math.round(window.innerWidth*scale)),h=Math.max(1,Math.round(window.innerHeight*scale));
    if(canvas.width!==w||canvas.height!==h){canvas.width=w;canvas.height=h;}
    var image=ctx.createImageData(w,h);
    render(faces,image.data,w,h,yaw,pitch,fov);
    ctx.putImageData(image,0,0);
  }
  function redraw(){if(!queued&&faces.length===6){queued=true;requestAnimationFrame(draw);}}
  var images=document.querySelectorAll('img.face'),loaded=0;
  Array.prototype.forEach.call(images,function(img,k){
    function take(){
      var c=document.createElement('canvas');c.width=img.naturalWidth;c.height=img.naturalHeight;
      var g=c.getContext('2d');g.drawImage(img,0,0);
      faces[k]={w:c.width,h:c.height,data:g.getImageData(0,0,c.width,c.height).data};
      if(++loaded===6){faces.length=6;redraw();}
    }
    if(img.complete)take();else img.onload=take;
  });
  canvas.addEventListener('pointerdown',function(e){dragging=true;lastX=e.clientX;lastY=e.clientY;canvas.setPointerCapture(e.pointerId);});
  canvas.addEventListener('pointerup',function(){dragging=false;});
  canvas.addEventListener('pointermove',function(e){
    if(!dragging)return;
    var k=fov/window.innerHeight;
    yaw-=(e.clientX-lastX)*k; pitch+=(e.clientY-lastY)*k;
    pitch=Math.max(-1.55,Math.min(1.55,pitch)); lastX=e.clientX; lastY=e.clientY; redraw();
  });
  document.addEventListener('keydown',function(e){
    var step=5*Math.PI/180;
    if(e.key==='ArrowLeft')yaw-=step; else if(e.key==='ArrowRight')yaw+=step;
    else if(e.key==='ArrowUp')pitch=Math.min(1.55,pitch+step); else if(e.key==='ArrowDown')pitch=Math.max(-1.55,pitch-step);
    else return;
    redraw();
  });
  window.addEventListener('resize',redraw);
})();
)js";

} // namespace

// With yaw and pitch at 0, the ray through the middle of the canvas is (0,0,1), which selects
// faces[2] at u = v = 0.5. view.faces must therefore be in the order of the script's SIDES table,
// front at index 2.
std::string panorama_page(const std::string& project_name, const std::string& view_name, const ViewFaces& view) {
    // One extension stands for all six faces, and whatever is not exactly .png is labelled as
    // JPEG.
    const std::string mime = view.extension == ".png" ? "image/png" : "image/jpeg";
    // Escaped once here for both places that use it, the page title and the label over the canvas.
    const std::string title = escape_html(project_name + " - " + view_name);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
                       title + "</title><style>" + page_style + "</style></head><body>\n<canvas id=\"view\"></canvas>\n";
    // The script numbers the images in document order and starts drawing when its count of loaded
    // ones reaches six, so all six must be written, face 0 first. Base64 turns 3 bytes into 4
    // characters, so 3 MB of faces add about 4 MB to the page.
    for (std::size_t i = 0; i < 6; ++i)
        page += "<img class=\"face\" alt=\"\" src=\"data:" + mime + ";base64," + base64(view.faces[i]) + "\">\n";
    // The script goes last because it runs as soon as it is parsed and looks up the canvas and
    // images at once; placed before them it would find neither.
    page += "<div id=\"title\">" + title + "</div>\n<script>" + std::string(page_script) + "</script></body></html>\n";
    return page;
}
