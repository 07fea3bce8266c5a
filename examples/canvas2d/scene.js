// A 2D-canvas scene as games draw one: a stage made by script and added to the document, a
// sprite sheet drawn once on an offscreen canvas, then every frame a gradient sky, hills made of
// curves, a sun with a radial glow, bouncing sprites with drawImage and a translucent panel.
(function () {
    "use strict";

    var ratio = window.devicePixelRatio || 1;
    var width = Math.round((window.innerWidth || 375) * ratio);
    var height = Math.round((window.innerHeight || 667) * ratio);

    var stage = document.createElement("canvas");
    document.body.appendChild(stage);
    stage.width = width;
    stage.height = height;
    stage.style.width = (width / ratio) + "px";
    stage.style.height = (height / ratio) + "px";
    var ctx = stage.getContext("2d");

    // Sprites: a ring, a diamond and a star, 64 x 64 each, on one offscreen sheet.
    var size = 64;
    var sheet = document.createElement("canvas");
    sheet.width = size * 3;
    sheet.height = size;
    var s = sheet.getContext("2d");
    s.lineWidth = 10;
    s.strokeStyle = "#ffcc00";
    s.beginPath();
    s.arc(32, 32, 24, 0, Math.PI * 2);
    s.stroke();
    s.fillStyle = "rgb(80, 220, 255)";
    s.beginPath();
    s.moveTo(96, 6);
    s.lineTo(122, 32);
    s.lineTo(96, 58);
    s.lineTo(70, 32);
    s.closePath();
    s.fill();
    s.fillStyle = "hsl(330, 90%, 60%)";
    s.beginPath();
    for (var k = 0; k < 10; ++k) {
        var r = k % 2 ? 12 : 30;
        var a = -Math.PI / 2 + k * Math.PI / 5;
        var x = 160 + r * Math.cos(a), y = 34 + r * Math.sin(a);
        if (k === 0)
            s.moveTo(x, y);
        else
            s.lineTo(x, y);
    }
    s.closePath();
    s.fill();

    var sprites = [];
    for (var i = 0; i < 24; ++i) {
        sprites.push({
            kind: i % 3,
            x: (i * 97) % (width - size),
            y: (i * 53) % (height / 2),
            dx: 2 + (i % 5),
            dy: 3 + (i % 4)
        });
    }

    var sky = ctx.createLinearGradient(0, 0, 0, height);
    sky.addColorStop(0, "#1b2a6b");
    sky.addColorStop(0.6, "#e86f5a");
    sky.addColorStop(1, "#ffd27a");

    function hills(baseline, amplitude, colour) {
        ctx.fillStyle = colour;
        ctx.beginPath();
        ctx.moveTo(0, height);
        ctx.lineTo(0, baseline);
        var step = width / 4;
        for (var x = 0; x < width; x += step)
            ctx.quadraticCurveTo(x + step / 2, baseline - amplitude, x + step, baseline);
        ctx.lineTo(width, height);
        ctx.closePath();
        ctx.fill();
    }

    var frames = 0;
    function frame() {
        ctx.fillStyle = sky;
        ctx.fillRect(0, 0, width, height);

        var sunX = width * 0.7, sunY = height * 0.3, sunR = Math.min(width, height) * 0.12;
        var glow = ctx.createRadialGradient(sunX, sunY, sunR * 0.5, sunX, sunY, sunR * 2);
        glow.addColorStop(0, "rgba(255, 240, 180, 1)");
        glow.addColorStop(1, "rgba(255, 240, 180, 0)");
        ctx.fillStyle = glow;
        ctx.fillRect(sunX - sunR * 2, sunY - sunR * 2, sunR * 4, sunR * 4);

        hills(height * 0.7, height * 0.08, "#3c6e47");
        hills(height * 0.82, height * 0.06, "#24492e");

        for (var i = 0; i < sprites.length; ++i) {
            var p = sprites[i];
            p.x += p.dx;
            p.y += p.dy;
            if (p.x < 0 || p.x > width - size)
                p.dx = -p.dx;
            if (p.y < 0 || p.y > height - size)
                p.dy = -p.dy;
            ctx.drawImage(sheet, p.kind * size, 0, size, size, p.x, p.y, size, size);
        }

        ctx.save();
        ctx.globalAlpha = 0.6;
        ctx.fillStyle = "#000";
        ctx.fillRect(width * 0.05, height * 0.86, width * 0.9, height * 0.1);
        ctx.restore();
        ctx.strokeStyle = "white";
        ctx.lineWidth = 4;
        ctx.beginPath();
        ctx.rect(width * 0.05, height * 0.86, width * 0.9, height * 0.1);
        ctx.stroke();
        ctx.font = "bold " + Math.round(height * 0.04) + "px sans-serif";
        ctx.fillStyle = "white";
        ctx.fillText("Vesko 2D canvas", width * 0.08, height * 0.92);

        if (++frames === 1)
            console.log("canvas2d: first frame drawn, " + width + "x" + height);
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
})();
